#include "lib/version.hpp"

#include <cstdio>

int main() {
  std::printf("%.*s %.*s\n", int(vorlandine::kProductName.size()), vorlandine::kProductName.data(),
              int(vorlandine::version().size()), vorlandine::version().data());
  return 0;
}
