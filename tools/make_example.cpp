// Writes the synthetic measurement as a .RES file.
//   make_example OUT.RES          the bundled example
//   make_example OUT.RES --full   every segment of both tables in use, every bin printed

#include "example_measurement.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--full") != 0)) {
        std::fputs("usage: make_example OUT.RES [--full]\n", stderr);
        return 2;
    }
    if (!res_builder::write_file(argv[1], res_builder::encode(example_measurement(argc > 2)))) {
        std::fprintf(stderr, "make_example: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
