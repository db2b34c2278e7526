// What the tests of resdump share: the programs' commands (under the emulator of a cross build),
// small result files, and output as the tests spell it.
#pragma once

#include "program_runner.hpp"
#include "res_builder.hpp"

#include <algorithm>
#include <string>
#include <vector>

inline const std::vector<std::string> resdump = program_command(RUN_PREFIX, RESDUMP);
inline const std::vector<std::string> trcxlate = program_command(RUN_PREFIX, TRCXLATE);

// What this build of resdump has besides what every build has.
#ifdef RESDUMP_HAS_PLOT
inline constexpr bool has_plot = true;
#else
inline constexpr bool has_plot = false;
#endif
#ifdef RESDUMP_HAS_HDF5
inline constexpr bool has_hdf5 = true;
#else
inline constexpr bool has_hdf5 = false;
#endif
#ifdef RESDUMP_HAS_MAT
inline constexpr bool has_mat = true;
#else
inline constexpr bool has_mat = false;
#endif

// translate and verify run on as many threads as there are cores, where threads can be started.
inline const std::string jobs = THREADS_WORK ? "" : " --jobs 1";

// The line ends a translation of this build has by default.
#ifdef _WIN32
inline const std::string native_ends = "CR LF";
#else
inline const std::string native_ends = "LF";
#endif

inline std::string text_of(const res_builder::description& d)
{
    const std::vector<unsigned char> bytes = res_builder::encode(d);
    return {bytes.begin(), bytes.end()};
}

// One FFT segment of three points from 100 kHz steps, one of them a spur.
inline res_builder::description small_file(const std::string& title)
{
    res_builder::description d;
    d.title = title;
    d.ff1 = 0, d.ff2 = 0;
    d.fft_tags[0] = {1, 3, 0.0, 100000.0};
    d.fft_rows[0] = {0, res_builder::amplitude_word(-80, true), -20001, -20002};
    return d;
}

// Three FFT points from 0 Hz (one a spur), two HF points from 100 kHz (one a spur).
inline res_builder::description noise_file()
{
    res_builder::description d;
    d.title = "NOISE TEST  ";
    d.carrier = 5e6;
    d.ff1 = 0, d.ff2 = 1, d.rf1 = 2, d.rf2 = 2;
    d.fft_rows[0] = {res_builder::amplitude_word(-100.5, false),
                     res_builder::amplitude_word(-112, true),
                     res_builder::amplitude_word(-101.25, false)};
    d.fft_tags[0] = {0, 2, 0.0, 25.0};
    d.hf_rows[2] = {res_builder::amplitude_word(-140, false),
                    res_builder::amplitude_word(-131, true)};
    d.hf_tags[2] = {0, 1, 100000.0, 1000000.0, 7.5};
    return d;
}

// Program output as these tests spell it: LF line ends, and '/' between folders where Windows
// writes '\\'.
inline std::string plain(const std::string& output)
{
    std::string text = from_text_mode(output);
#ifdef _WIN32
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

class ResdumpRunner : public ProgramRunner {
  protected:
    // resdump with these arguments.
    run_result run(const std::string& args) const { return run_command(resdump, words(args)); }

    // Where threads cannot be started (qemu-i386 hangs in pthread_create), resdump runs on one:
    // --jobs 1 follows the subcommand unless the arguments name a count.
    run_result run_command(const std::vector<std::string>& program,
                           std::vector<std::string> args) const
    {
        const bool counted = std::find(args.begin(), args.end(), "--jobs") != args.end();
        if (!THREADS_WORK && program == resdump && !counted && !args.empty() && args[0][0] != '-')
            args.insert(args.begin() + 1, {"--jobs", "1"});
        return ProgramRunner::run_command(program, args);
    }

    // What trcxlate writes for a file.
    std::string trcxlate_text(const std::string& input) const
    {
        const run_result r = run_command(trcxlate, {input, "trcxlate.out"});
        EXPECT_EQ(r.status, 0) << input << ": " << r.err;
        return contents("trcxlate.out");
    }
};
