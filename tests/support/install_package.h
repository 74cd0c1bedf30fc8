// Installing the product package into a test's device, as scripts/run.sh installs it.
#pragma once
#include <string>
#include <vector>

namespace test_support {

struct InstallerRun {
    int status = -1; // the installer's exit status; -1 when it did not run or did not exit
    std::string output; // standard output and standard error together
};

// The package the build lays out (build/package/).
std::string built_package_folder();

// Runs the platform's package installer with the arguments on this process's device
// (WAVORIUM_DEVICE), through the wrapper when one is given (a program and its arguments,
// such as strace), and waits for it.
InstallerRun run_installer(
    const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper = {});

// "installer install FOLDER" of the built package (or the given one) into this process's
// device: the product as a user runs it, in "\Program Files\Tesmar\Wavorium". True when the
// installer succeeded; its output goes to standard error otherwise.
bool install_package(const std::string& package_folder = built_package_folder());

} // namespace test_support
