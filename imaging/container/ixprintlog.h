#pragma once
/// The diagnostic log of the printing and DIB paths: one file, named by the
/// caller, that every line is appended to with its date and time.
#include <string>

/// The log's file name; empty while no log is kept.
std::string IXPrintLogFile();
/// Starts a new, empty log at Value (empty: stops logging).
void IXSetPrintLogFile(const std::string& Value);
/// Appends a dated line to the diagnostic log while one is set.
void IXPrintLogWrite(const std::string& Text);
