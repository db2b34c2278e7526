// trcxlate: translates one binary result file (.RES) into its ASCII text.
//   trcxlate RESULT_FILE OUTPUT_FILE
// RESULT_FILE gets ".RES" appended when it contains neither ".RES" nor ".res".

#include "result_reader.hpp"
#include "translation_writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define trcx_isatty _isatty
#define trcx_fileno _fileno
#else
#include <unistd.h>
#define trcx_isatty isatty
#define trcx_fileno fileno
#endif

namespace {

// Only a terminal gets the escape sequences; redirected output holds the progress lines alone.
void clear_screen()
{
    if (trcx_isatty(trcx_fileno(stdout))) std::fputs("\x1b[H\x1b[2J", stdout);
}

std::FILE* open_binary_file(const char* b_filename)
{
    std::FILE* stream = std::fopen(b_filename, "rb");
    if (stream == nullptr) {
        std::fprintf(stderr, "UNABLE TO OPEN %s\n", b_filename);
        std::exit(1);
    }
    return stream;
}

// The same file under another spelling or through a link counts too.
bool names_same_file(const std::string& a, const std::string& b)
{
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    clear_screen();
    std::fputs("Opening input file ...\n", stdout);
    if (argc < 3) {
        std::fputs("USAGE:\n       TRCXLATE.EXE [*.RES filename] [output filename]\n", stderr);
        std::exit(1);
    }
    std::string infile = argv[1];
    if (infile.find(".RES") == std::string::npos && infile.find(".res") == std::string::npos)
        infile += ".RES";
    std::FILE* result_file = open_binary_file(infile.c_str());

    std::int16_t ff1 = 0, ff2 = 0, rf1 = 0, rf2 = 0;
    const trcx::BOOLEAN no_err = trcx::load_results(result_file, &ff1, &ff2, &rf1, &rf2);
    if (no_err == 0) {
        std::fputs("Error encountered in reading file\n", stdout);
        std::exit(1);
    }

    const std::string outfile = argv[2];
    if (names_same_file(infile, outfile)) {
        std::fprintf(stderr, "Output file %s is the input file\n", outfile.c_str());
        std::exit(1);
    }
    trcx::generate_freq_ampl_pairs(ff1, ff2, rf1, rf2, outfile.c_str());
    std::fputs("File translation complete.  Have a nice day !!!\n", stdout);
    std::exit(0);
}
