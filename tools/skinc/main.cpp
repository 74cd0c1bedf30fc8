// The skin compiler: reads a skin source, checks it and writes the compiled skin (optionally in a ZIP).
#include "skin_checks.h"
#include "skin_layout.h"
#include "source_parser.h"
#include "zip_store.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef SKINC_DEFAULT_ASKS
// Turns the command line into one run: parse the source, check it, build the compiled image in
// memory, print the messages, then write the output and the optional archive. One Diagnostics
// object passes through parsing, checking and building, and its state decides whether the next
// stage runs. Files are written only after the last test of it, so a rejected skin leaves an
// earlier output untouched. The exit code is 2 for a bad command line, 1 for a failed run and 0
// for success.
#define SKINC_DEFAULT_ASKS ""
#endif

namespace {

const char* usage
    = "usage: skinc [options] SOURCE -o OUTPUT.skin\n"
      "  -o FILE            the compiled skin\n"
      "  --zip FILE         also write a ZIP archive of stored entries, the skin entry first\n"
      "  --zip-add FILE     a further file for the archive (repeatable)\n"
      "  --bitmaps DIR      folder of the skin's bitmaps (default: the source's folder)\n"
      "  --asks FILE        what the program asks of skins (default: the tree's program_asks.txt)\n"
      "  --no-asks          skip the coverage check\n"
      "  --role NAME        the asks role of this skin (default: the source's \"role\")\n"
      "  --profile WxH[@DPI] screen profile for the coverage check (repeatable;\n"
      "                     default 240x320@96 480x640@192 320x240@96 640x480@192)\n"
      "  --werror           treat warnings as errors\n"
      "  -q                 print no warnings\n";

bool read_file(const std::string& path, std::string& text)
{
    // Binary mode keeps the bytes exact, which matters because files for the archive are read here
    // too. An empty file gives an empty text and still counts as read.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string base_name(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parse_profile(const std::string& text, skinc::ScreenProfile& profile)
{
    int w = 0, h = 0, dpi = 0;
    char tail = 0;
    // The trailing %c catches leftovers: a clean "480x640@192" converts exactly 3 fields, while
    // "480x640@192x" converts 4 and is refused. The second pattern refuses it as well, since its
    // %c takes the "@" and makes the count 3 instead of 2.
    if (std::sscanf(text.c_str(), "%dx%d@%d%c", &w, &h, &dpi, &tail) == 3) {
    } else if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) == 2) {
        // Without a DPI the size decides: 240x320 gets 96, and 480x640 gets 192 because one side
        // reaches 480.
        dpi = (w >= 480 || h >= 480) ? 192 : 96;
    } else {
        return false;
    }
    if (w <= 0 || h <= 0 || dpi <= 0)
        return false;
    profile = { w, h, dpi };
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string source_path, output, zip_path, bitmaps, asks_path = SKINC_DEFAULT_ASKS, role;
    std::vector<std::string> zip_add;
    std::vector<skinc::ScreenProfile> profiles;
    bool werror = false, quiet = false, no_asks = false, role_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see the value as an
        // option or a source. The value is taken as it stands, even if it begins with a dash.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                std::cerr << "skinc: " << arg << " needs a value\n" << usage;
                std::exit(2);
            }
            into = argv[++i];
        };
        if (arg == "-o") {
            value(output);
        } else if (arg == "--zip") {
            value(zip_path);
        } else if (arg == "--zip-add") {
            std::string file;
            value(file);
            zip_add.push_back(file);
        } else if (arg == "--bitmaps") {
            value(bitmaps);
        } else if (arg == "--asks") {
            value(asks_path);
        } else if (arg == "--no-asks") {
            no_asks = true;
        } else if (arg == "--role") {
            value(role);
            // Kept apart from the text of role, so that an explicitly empty --role is not replaced
            // by the source's role later.
            role_given = true;
        } else if (arg == "--profile") {
            std::string text;
            value(text);
            skinc::ScreenProfile profile;
            if (!parse_profile(text, profile)) {
                std::cerr << "skinc: bad profile " << text << "\n";
                return 2;
            }
            profiles.push_back(profile);
        } else if (arg == "--werror") {
            werror = true;
        } else if (arg == "-q") {
            quiet = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            // Help ends the run at once, so arguments after it are not looked at.
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "skinc: unknown option " << arg << "\n" << usage;
            return 2;
        } else if (source_path.empty()) {
            source_path = arg;
        } else {
            std::cerr << "skinc: more than one source\n" << usage;
            return 2;
        }
    }
    if (source_path.empty() || output.empty()) {
        std::cerr << usage;
        return 2;
    }
    // Any --profile replaces the whole default list rather than adding to it.
    if (profiles.empty())
        profiles = skinc::default_profiles();

    std::string text;
    if (!read_file(source_path, text)) {
        std::cerr << "skinc: cannot read " << source_path << "\n";
        return 1;
    }
    skinc::Diagnostics diagnostics(source_path);
    skinc::SkinSource skin = skinc::parse_source(text, source_path, diagnostics);
    // The checks need a skin that parsed without errors; otherwise only the parser's messages are
    // reported.
    if (!diagnostics.has_errors()) {
        skinc::check_source(skin, bitmaps.empty() ? folder_of(source_path) : bitmaps, diagnostics);
        if (!no_asks && !asks_path.empty()) {
            std::string asks_text;
            skinc::ProgramAsks asks;
            // A separate collector makes these messages name the asks file and its lines instead
            // of the skin source.
            skinc::Diagnostics asks_diagnostics(asks_path);
            if (!read_file(asks_path, asks_text)) {
                diagnostics.error(0, "cannot read the asks file " + asks_path);
            } else if (!skinc::parse_asks(asks_text, asks_path, asks, asks_diagnostics)) {
                for (const auto& e : asks_diagnostics.errors())
                    diagnostics.error(0, e);
            } else {
                if (!role_given)
                    role = skin.role;
                // Only a warning, so the run goes on, but under --werror it is enough to stop the
                // build.
                if (role.empty())
                    diagnostics.warning(0, "no role: the coverage check is skipped");
                skinc::check_asks(skin, asks, role, profiles, diagnostics);
            }
        }
    }
    // Stays empty when the build is skipped; the test after the messages returns before an empty
    // image could be written.
    std::vector<uint8_t> image;
    if (!diagnostics.has_errors() && !(werror && !diagnostics.warnings().empty()))
        skinc::build_image(skin, diagnostics, image);

    // With --werror the warnings are printed even under -q, because they may be the only reason
    // for the failure.
    if (!quiet || werror)
        for (const auto& w : diagnostics.warnings())
            std::cerr << w << "\n";
    for (const auto& e : diagnostics.errors())
        std::cerr << e << "\n";
    // Tested again because build_image also receives the diagnostics and can add to them.
    if (diagnostics.has_errors() || (werror && !diagnostics.warnings().empty()))
        return 1;

    if (!write_file(output, image)) {
        std::cerr << "skinc: cannot write " << output << "\n";
        return 1;
    }
    if (!zip_path.empty()) {
        std::vector<skinc::ZipEntry> entries;
        // Entries carry only the file name, without folders, and the skin goes in before the added
        // files to keep it first. The compiled skin is already on disk here, so a failure in the
        // archive part returns 1 but leaves that file in place.
        entries.push_back({ base_name(output), image });
        for (const auto& file : zip_add) {
            std::string data;
            if (!read_file(file, data)) {
                std::cerr << "skinc: cannot read " << file << "\n";
                return 1;
            }
            entries.push_back({ base_name(file), std::vector<uint8_t>(data.begin(), data.end()) });
        }
        if (!write_file(zip_path, skinc::make_stored_zip(entries))) {
            std::cerr << "skinc: cannot write " << zip_path << "\n";
            return 1;
        }
    }
    return 0;
}
