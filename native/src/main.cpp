#include "lib/startup.hpp"

int main(int argc, char** argv) { return vorlandine::run(argc, argv); }
