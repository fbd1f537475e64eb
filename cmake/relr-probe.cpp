// Built as a static PIE with packed relative relocations: the table of
// pointers needs relative relocations, and a C library that cannot apply
// packed ones crashes before main or leaves the pointers wrong.
static const char* const words[] = {"packed", "relocations"};

int main() { return words[1][0] == 'r' ? 0 : 1; }
