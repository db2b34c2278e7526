// trcxlate: translates one binary result file (.RES) into its ASCII text.
//   trcxlate RESULT_FILE OUTPUT_FILE
// RESULT_FILE gets ".RES" appended when it contains neither ".RES" nor ".res".
//
// The program's layer over the quiet library: the process-wide record, every console message
// and every exit status live here.

#include "trcx/byte_sink.hpp"
#include "trcx/byte_source.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/segments.hpp"
#include "trcx/translation.hpp"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

using trcx::MEASUREMENT;
using BOOLEAN = int;

// Zero at start, filled by load_results, read by generate_freq_ampl_pairs.
MEASUREMENT Measurement{};

// Only a terminal gets the escape sequences; redirected output holds the progress lines alone.
void clear_screen()
{
    if (trcx_isatty(trcx_fileno(stdout))) std::fputs("\x1b[H\x1b[2J", stdout);
}

[[noreturn]] void unable_to_open(const char* name)
{
    std::fprintf(stderr, "UNABLE TO OPEN %s\n", name);
    std::exit(1);
}

std::FILE* open_binary_file(const char* b_filename)
{
    std::FILE* stream = std::fopen(b_filename, "rb");
    if (stream == nullptr) unable_to_open(b_filename);
    return stream;
}

// Writes "Loading input file data ... \n", loads `fil` into Measurement, passes the ranges out
// and returns 1 when every required field was read in full, else 0.
BOOLEAN load_results(std::FILE* fil, std::int16_t* ff1, std::int16_t* ff2, std::int16_t* rf1,
                     std::int16_t* rf2)
{
    std::fputs("Loading input file data ... \n", stdout);
    trcx::stream_source source(fil);
    const trcx::load_report report = trcx::read_results(source, Measurement);
    *ff1 = report.ranges.ff1;
    *ff2 = report.ranges.ff2;
    *rf1 = report.ranges.rf1;
    *rf2 = report.ranges.rf2;
    return report.status == trcx::load_status::ok ? 1 : 0;
}

// Translates Measurement into output_file_name. A refused segment ends the process with status 1
// before the output is opened, as do an output that cannot be created and a failed write.
void generate_freq_ampl_pairs(std::int16_t ff1, std::int16_t ff2, std::int16_t rf1,
                              std::int16_t rf2, const char* output_file_name)
{
    const trcx::translation_plan plan = trcx::plan_translation(Measurement, {ff1, ff2, rf1, rf2});
    if (plan.refused) {
        std::fprintf(stderr, "Cannot translate %s\n", trcx::describe(plan.refusal).c_str());
        std::exit(1);
    }
    std::fputs("Opening output file ...\n", stdout);
    std::FILE* output_file = std::fopen(output_file_name, "w");
    if (output_file == nullptr) unable_to_open(output_file_name);
    std::fputs("Generating ASCII translation ...\n", stdout);
    trcx::stream_sink sink(output_file);
    const bool written = trcx::write_translation(Measurement, plan, sink);
    if (!trcx::close_stream(output_file) || !written) {
        std::fputs("Error encountered in writing file\n", stderr);
        std::exit(1);
    }
}

// The same file under another spelling or through a link counts too.
bool names_same_file(const std::string& a, const std::string& b)
{
    const auto file = trcx::identity_of(trcx::path_from_name(a));
    return file && file == trcx::identity_of(trcx::path_from_name(b));
}

} // namespace

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // A file grown past `ulimit -f` is a write that fails, answered as a full disk is.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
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
    const BOOLEAN no_err = load_results(result_file, &ff1, &ff2, &rf1, &rf2);
    if (no_err == 0) {
        std::fputs("Error encountered in reading file\n", stdout);
        std::exit(1);
    }

    const std::string outfile = argv[2];
    if (names_same_file(infile, outfile)) {
        std::fprintf(stderr, "Output file %s is the input file\n", outfile.c_str());
        std::exit(1);
    }
    generate_freq_ampl_pairs(ff1, ff2, rf1, rf2, outfile.c_str());
    std::fputs("File translation complete.  Have a nice day !!!\n", stdout);
    std::exit(0);
}
