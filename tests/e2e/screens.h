// Screens both programs' end-to-end tests expect, written out once.
#pragma once

#include <string>

namespace e2e {

// morvane's help screen, below the banner.
inline const std::string kMorvaneHelp =
    "\n"
    "MORVANE is a companion to the program TALWICK by Aldo Quern.\n"
    "By running this program against your Maximus 1.02 user file\n"
    "you can pick up the users currently not being counted by\n"
    "TALWICK.                                                    \n"
    "\n"
    "   MORVANE <option>\n"
    "\n"
    "... where <option> is any of the optional run parameters.\n"
    "\n"
    "      -Uxxxxxxxxxxx to identify the user file drive/path/name\n"
    "      -Lxxxxxxxxxxx to identify the log file drive/path/name\n"
    "      -Axx          to identify the Msg area to reset to [0-99]\n"
    "      -Fxx          to identify the File area to reset to [0-99]\n"
    "      -D            to update users logged on yesterday or today\n"
    "      -Q            to suppress screen report, messages\n"
    "\n"
    "    Written by Ned Quellbrook, sysop of the Quellbrook Mill BBS\n"
    "    FidoNet 1:9999/731, (555) 555-0173, 2400/9600/14400 baud\n"
    "\n";

}  // namespace e2e
