// The command line of the tools that take options and a list of files.
#ifndef KOVA_HOSTS_TOOLOPTIONS_H
#define KOVA_HOSTS_TOOLOPTIONS_H

#include <cstdio>

#include <boost/program_options.hpp>

namespace kova::tool {

// Reads argv into vm; false, having said why on standard error, for an
// unknown option or a malformed value (the tool then exits 2).
inline bool ParseCommandLine(int argc, char** argv, const boost::program_options::options_description& named,
                             const boost::program_options::positional_options_description& positional,
                             boost::program_options::variables_map& vm) {
    namespace po = boost::program_options;
    try {
        po::store(po::command_line_parser(argc, argv).options(named).positional(positional).run(), vm);
    } catch (const po::unknown_option& e) {
        std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], e.get_option_name().c_str());
        return false;
    } catch (const po::error& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", argv[0], e.what());
        return false;
    }
    return true;
}

}  // namespace kova::tool

#endif
