// The jobs of the faces, taken from what a run was asked.
#pragma once

#include "reader/reader_job.h"
#include "send/send_job.h"
#include "web/run_options.h"

SendJob send_job(const RunOptions& options);
ReaderJob reader_job(const RunOptions& options);
