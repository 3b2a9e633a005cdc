#include "host/name_hashes.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace veldrix {

namespace {

constexpr size_t kHashesPerGroup = 8;  // at most, on average, when laid out

}  // namespace

NameHashes::NameHashes(Gathering& gathered) {
  while (groupBits_ < 16 && (kHashesPerGroup << groupBits_) < gathered.low_.size()) ++groupBits_;
  layOut(gathered);
}

// Puts the gathered hashes in the order of their groups, in place (each hash goes straight to
// where its group is filled up to), so that no more memory is needed than the gathering holds;
// then the high halves go.
void NameHashes::layOut(Gathering& gathered) {
  std::vector<uint16_t>& high = gathered.high_;
  std::vector<uint16_t>& low = gathered.low_;
  const size_t groups = size_t{1} << groupBits_;
  groupStart_.assign(groups + 1, 0);
  for (uint16_t h : high) ++groupStart_[groupOf(h) + 1];
  std::partial_sum(groupStart_.begin(), groupStart_.end(), groupStart_.begin());
  std::vector<uint32_t> filled(groupStart_.begin(), groupStart_.end() - 1);
  for (size_t group = 0; group < groups; ++group) {
    while (filled[group] < groupStart_[group + 1]) {
      const size_t at = filled[group];
      const size_t home = groupOf(high[at]);
      if (home != group) {
        const size_t to = filled[home];
        std::swap(high[at], high[to]);
        std::swap(low[at], low[to]);
      }
      ++filled[home];
    }
  }
  std::vector<uint16_t>().swap(high);
  low_ = std::move(low);
  low.clear();
}

bool NameHashes::mayHold(uint32_t hash) const {
  const size_t group = groupOf(static_cast<uint16_t>(hash >> 16));
  return std::find(low_.begin() + groupStart_[group], low_.begin() + groupStart_[group + 1],
                   static_cast<uint16_t>(hash)) != low_.begin() + groupStart_[group + 1];
}

void NameHashes::add(uint32_t hash) {
  const size_t group = groupOf(static_cast<uint16_t>(hash >> 16));
  low_.insert(low_.begin() + groupStart_[group + 1], static_cast<uint16_t>(hash));
  for (size_t later = group + 1; later < groupStart_.size(); ++later) ++groupStart_[later];
}

void NameHashes::add(Gathering& more) {
  // The groups stay as they are: of the hashes held only the bits kept are known, and the
  // group's bits of the high half stand for the whole high half.
  for (size_t group = 0; group + 1 < groupStart_.size(); ++group) {
    const auto high = static_cast<uint16_t>(groupBits_ == 0 ? 0 : group << (16 - groupBits_));
    for (size_t i = groupStart_[group]; i < groupStart_[group + 1]; ++i) {
      more.high_.push_back(high);
      more.low_.push_back(low_[i]);
    }
  }
  layOut(more);
}

void NameHashes::remove(uint32_t hash) {
  const size_t group = groupOf(static_cast<uint16_t>(hash >> 16));
  auto end = low_.begin() + groupStart_[group + 1];
  auto at = std::find(low_.begin() + groupStart_[group], end, static_cast<uint16_t>(hash));
  if (at == end) return;
  low_.erase(at);
  for (size_t later = group + 1; later < groupStart_.size(); ++later) --groupStart_[later];
}

}  // namespace veldrix
