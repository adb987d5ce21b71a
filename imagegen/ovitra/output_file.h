// The output file, written under a temporary name beside its path and put in
// place only once complete: a run that fails, at any point, leaves neither a
// partial file nor a folder made for it, and an older file stays as it was.
#pragma once

#include <cairo.h>

#include <string>

// Remembers a folder this run created, to be removed if the run fails.
void output_created_directory(const std::string &directory);

// Creates the temporary file in path's folder; false when that fails.
bool output_open(const std::string &path);

// cairo's write function for the open output.
cairo_status_t output_write(void *closure, const unsigned char *data, unsigned int length);

// Puts the written file at its path; false when that fails.
bool output_commit();
