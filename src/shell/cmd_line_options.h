#pragma once
// The option descriptions of the command line and the parsed values (Boost.Program_options).
// Included only by the application's sources.
#include <boost/program_options.hpp>

class CCmdLineOptions {
public:
    CCmdLineOptions();

    // Fills the descriptions once.
    void Build();

    boost::program_options::options_description visible; // "Command line options"
    boost::program_options::options_description hidden;  // "Hidden options": executable
    boost::program_options::options_description combined;
    boost::program_options::variables_map values;

private:
    bool m_built = false;
};

// Names of the hand-off options that a web-page request may carry besides its action.
bool IsHandOffOption(const std::string& name);
