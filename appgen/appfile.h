// The steps every questionnaire ends with: the file name, the .APP file in text mode, and the
// closing messages.
#pragma once

#include <string_view>

namespace appgen {

// The open application file. `ok` falls to false at the first byte that does not reach the disk.
struct AppFile {
  int handle = -1;
  bool ok = false;
};

// Asks for the name and turns it into `fn` (13 bytes: eight letters, ".APP", terminator).
void filename_step(char* filename, char* fn);
// Creates `fn`, or the form's default name (copied into `fn`) when that fails.
AppFile open_app(char* fn, const char* default_name);

void app_write(AppFile& f, std::string_view text);  // LF goes into the file as CR LF
void app_labelled(AppFile& f, const char* name, const char* answer);
void app_section(AppFile& f, const char* title);

// Closes the file and tells the applicant whether it was saved.
void finish_writing(AppFile& f);
// Where to upload the file; when it was not saved, where it could not be written, in the same rows.
void closing_messages(const char* upload, const char* fn, bool saved);

}  // namespace appgen
