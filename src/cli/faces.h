// The three faces the entry point chooses among. Each returns the exit code.
#pragma once

#include "cli/run_settings.h"

class NntpClient;
class SmtpClient;
class Pop3Client;

// The clients of one run, created before the options are read, destroyed at the end.
struct ProtocolClients {
    NntpClient* nntp;
    SmtpClient* smtp;
    Pop3Client* pop3;
};

// Web request intake: fills settings from the query and the environment, writes the first
// response header lines. Results: 0 to go on with the run, 1 when the request was refused.
int run_cgi_intake(int argc, const char* const argv[], RunSettings& settings, ProtocolClients& clients);
// Reads the form body of a web request (URL-encoded or multipart) into the settings.
void read_web_form(RunSettings& settings, ProtocolClients& clients);
// The sender face: one message or a batch, over SMTP or NNTP.
int run_send(RunSettings& settings, ProtocolClients& clients);
