// The options several subcommands take, each declared once: its names, its help and how its
// value is read. A subcommand's file declares its own beside these.
#pragma once

#include "options.hpp"
#include "trcx/code_page.hpp"
#include "trcx/noise_figures.hpp"

#include <CLI/CLI.hpp>
#include <string>
#include <utility>

namespace resdump {

// INPUT..., --jobs, --progress, --no-progress, --quiet.
void declare_common(CLI::App& app, common_options& opt);

// --overwrite.
void declare_overwrite(CLI::App& app, bool& overwrite);

// -o, --output of csv and json, and --overwrite.
void declare_export_output(CLI::App& app, std::string& output, bool& overwrite);

// --title-encoding NAME.
void declare_title_encoding(CLI::App& app, trcx::text_encoding& encoding);

// --indent N, for JSON; returns the option for the options it excludes.
CLI::Option* declare_indent(CLI::App& app, int& indent, const char* help);

// --band FROM:TO... and --spot HZ..., --bridge-gaps and --mask [CARRIER=]FILE..., with the help
// of analyze or catalog.
void declare_figures(CLI::App& app, figure_options& opt, const char* band_help,
                     const char* spot_help);

// --bridge-gaps.
CLI::Option* declare_bridge_gaps(CLI::App& app, bool& bridge);

// --mask [CARRIER=]FILE..., each file read as it is parsed.
void declare_mask(CLI::App& app, trcx::limit_lines& lines, const char* help);

// Why `text` is no frequency, for the messages of every option that takes one.
std::string not_a_frequency(const std::string& text);

// FROM:TO in Hz, as --band takes it; throws CLI::ValidationError for what is not one.
std::pair<double, double> band_argument(const std::string& text);

} // namespace resdump
