// Faces that this build does not carry yet: reaching one ends the run with a one-line message.
#include <iostream>

#include "cli/faces.h"

int run_cgi_intake(int, const char* const[], RunSettings&, ProtocolClients&) {
    std::cout << "The web face is not available in this build" << std::endl;
    return 1;
}

void read_web_form(RunSettings&, ProtocolClients&) {}

int run_send(RunSettings&, ProtocolClients&) {
    std::cout << "Sending is not available in this build" << std::endl;
    return 1;
}

int run_mailbox(RunSettings&, ProtocolClients&) {
    std::cout << "Reading a mailbox is not available in this build" << std::endl;
    return 1;
}
