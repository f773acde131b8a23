#pragma once
// `zenthor journal`: the journal's rows, or its batches' totals as the settlement answers
// them, as a table, CSV or JSON, or a summary of what it holds. It only reads, so it works
// beside a running Zenthor.
#include <ostream>
#include <vector>

#include "zenthor/journal/store.h"

namespace zenthor::journal {

// `argv[0]` is the word "journal". Returns the exit status: 0, 1 when the journal cannot be
// read, 2 for a bad option (one line on `err` naming it).
int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Rows and batches as `zenthor journal --format json` lists them: a JSON array of objects.
void writeJson(std::ostream& out, const std::vector<Row>& rows);
void writeJson(std::ostream& out, const std::vector<Batch>& batches);

}  // namespace zenthor::journal
