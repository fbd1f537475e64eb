// The link probe's program as a C library that cannot apply packed
// relocations leaves it: it links and packs, but fails when run.
#include <array>

static const std::array<const char*, 2> words = {"packed", "relocations"};

int main() { return *words.at(1) == 'r' ? 1 : 0; }
