#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>

// How a report is prepared, beyond its template and data.
struct TLayoutOptions {
    // The bytes the done pages may keep in memory; the pages beyond go to a temporary file
    // (TPreparedPages). 0: no limit.
    qint64 memoryLimit = 0;
    // Told each page as it begins: the pass (1, or 2 for the second pass of a report that
    // needs its page count or totals ahead) and the pages of that pass so far. Returning
    // false stops the preparation with EReportCancelled.
    std::function<bool(int pass, int pages)> progress;
};

// A preparation stopped by its progress callback. Nothing of it is left: the pages prepared
// so far are dropped with their temporary file.
class EReportCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "report preparation cancelled"; }
};
