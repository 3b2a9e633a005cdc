// NameHashes: the 32-bit hashes of the names in a directory, in about 2.6 bytes each, so that
// the names of a large directory need not be kept to know that a name is not among them.
//
// A hash is kept as its group, its top bits (as many as make groups of at most eight hashes on
// average), and its low 16 bits; the groups lie one after the other. So only part of each hash
// is compared: a hash that is not held may seem held (at most about once in 8,000 lookups),
// never the other way round. A hash may be held more than once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldrix {

class NameHashes {
 public:
  // Hashes as they are gathered, 4 bytes each, before they are laid out.
  class Gathering {
   public:
    void add(uint32_t hash) {
      high_.push_back(static_cast<uint16_t>(hash >> 16));
      low_.push_back(static_cast<uint16_t>(hash));
    }
    bool empty() const { return low_.empty(); }

   private:
    friend class NameHashes;
    std::vector<uint16_t> high_;
    std::vector<uint16_t> low_;
  };

  NameHashes() = default;
  // Lays out what was gathered, in the gathering's own memory: it is left empty.
  explicit NameHashes(Gathering& gathered);

  // False only when no hash of `hash`'s group and low bits is held.
  bool mayHold(uint32_t hash) const;
  void add(uint32_t hash);
  void add(Gathering& more);  // many at once; `more` is left empty
  // Takes away one hash of `hash`'s group and low bits, if one is held.
  void remove(uint32_t hash);
  size_t size() const { return low_.size(); }

 private:
  size_t groupOf(uint16_t high) const { return groupBits_ == 0 ? 0 : high >> (16 - groupBits_); }
  void layOut(Gathering& gathered);

  int groupBits_ = 0;
  std::vector<uint32_t> groupStart_ = {0, 0};  // where each group starts in low_, and the end
  std::vector<uint16_t> low_;
};

}  // namespace veldrix
