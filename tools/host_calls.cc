// Converts a bitmap on the memory host and prints the number of calls of the file services
// the conversion made, and its exit status:  host_calls FILE.BMP
// The benchmark's count of system calls where strace is missing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/memory_run.h"
#include "tests/faulty_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host_calls FILE.BMP\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  veldrix::FaultyHost host;
  host.tail = " BENCH";
  host.addFile("C:\\BENCH.BMP", std::string(std::istreambuf_iterator<char>(in), {}));
  int status = veldrix::runOnMemoryHost(host);
  std::printf("%d %d\n", host.allCalls(), status);
  return 0;
}
