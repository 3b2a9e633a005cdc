// The contract of host.h's file services (host/host_contract.h) on the POSIX host, in a fresh
// temporary directory that is the process's current directory while a test runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "host/host_contract.h"
#include "host/posix_host.h"
#include "tests/posix_runs.h"
#include "tests/temp_directory.h"

namespace veldrix {
namespace {

// Files are made with the permissions umask 022 leaves: writable by their owner.
class PosixPlace {
 public:
  PosixPlace()
      : savedDirectory_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), savedMask_(umask(022)) {
    EXPECT_FALSE(temp_.path().empty());
    EXPECT_EQ(chdir(temp_.path().c_str()), 0);
    host_ = std::make_unique<InProcessHost>(1, argv_, envp_, kCCodeset);
  }
  ~PosixPlace() {
    host_.reset();
    EXPECT_EQ(fchdir(savedDirectory_), 0);
    close(savedDirectory_);
    umask(savedMask_);
  }
  PosixPlace(const PosixPlace&) = delete;
  PosixPlace& operator=(const PosixPlace&) = delete;

  Host& host() { return *host_; }
  Bytes nameOf(const Bytes& component) const { return dosNameOf(temp_.path()) + "\\" + component; }
  void makeDirectory(const Bytes& component) {
    EXPECT_EQ(mkdir((temp_.path() / component).c_str(), 0755), 0) << component;
  }
  void makeReadOnly(const Bytes& component) {
    EXPECT_EQ(chmod((temp_.path() / component).c_str(), 0444), 0) << component;
  }
  char missingDrive() const { return 'D'; }

 private:
  TempDirectory temp_;
  int savedDirectory_;
  mode_t savedMask_;
  char program_[8] = "veldrix";
  char* argv_[2] = {program_, nullptr};
  char* envp_[1] = {nullptr};
  std::unique_ptr<InProcessHost> host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(PosixHostContract, HostContract, PosixPlace);

}  // namespace
}  // namespace veldrix
