// The contract of host.h's file services (host/host_contract.h) on the memory host: the host the
// fault sweep and the web page run on keeps what the real hosts keep.
#include "host/host_contract.h"
#include "host/memory_host.h"

namespace veldrix {
namespace {

// The memory drive with an empty directory C:\WORK, its current directory.
class MemoryPlace {
 public:
  MemoryPlace() {
    host_.addDirectory("C:\\WORK");
    host_.currentDirectory = {"WORK"};
  }
  Host& host() { return host_; }
  Bytes nameOf(const Bytes& component) const { return "C:\\WORK\\" + component; }
  void makeDirectory(const Bytes& component) { host_.addDirectory(nameOf(component)); }
  void makeReadOnly(const Bytes& component) { host_.files.at(nameOf(component)).readOnly = true; }
  char missingDrive() const { return 'D'; }

 private:
  MemoryHost host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(MemoryHostContract, HostContract, MemoryPlace);

}  // namespace
}  // namespace veldrix
