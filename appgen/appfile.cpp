/*
 * Turns the end of a questionnaire into a DOS file and the messages about it. A form calls
 * filename_step, open_app, the writers, finish_writing and closing_messages in that order, and
 * passes along one fn buffer and one AppFile. A failure travels in the ok flag: once it is false,
 * later writes do nothing and the last messages change.
 */
#include "appgen/appfile.h"

#include <cstdio>
#include <cstring>

#include "appgen/appgen.h"
#include "appgen/content.h"

namespace appgen {

void filename_step(char* filename, char* fn) {
  pc::direct_goto(1, 1);
  pc::direct_clear();
  pc::direct_set_colour(15);
  pc::direct_write("Input eight letters for the filename of your application.\n\r");
  pc::direct_write("Be sure it is a valid DOS filename.\n\r");
  pc::direct_set_colour(12);
  pc::direct_write("An existing file with the same name will be overwritten!\n\r");
  pc::direct_set_colour(15);
  pc::direct_goto(9, 4);
  pc::direct_write(".APP");
  pc::direct_goto(1, 4);
  // The limit of 9 reads at most eight characters, so fn needs at most 8 + 4 + 1 = 13 bytes. What
  // is not read, at least the line end, waits for crpause.
  field_read(filename, 9);

  int i = 0;
  for (; filename[i] != '\0'; ++i) {
    const char c = filename[i];
    fn[i] = c == ' ' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  }
  fn[i] = '\0';
  std::strcat(fn, ".APP");

  pc::direct_clear();
  pc::direct_set_colour(15);
  char line[40];
  std::snprintf(line, sizeof line, "Chosen Filename =  %s\n\r", fn);
  pc::direct_write(line);
}

AppFile open_app(char* fn, const char* default_name) {
  // DOS refuses any name with a drive, a path, a device or characters it does not allow, so
  // the applicant's name can only ever make a file in the current folder.
  AppFile f;
  f.handle = pc::dos_create(fn);
  if (f.handle < 0) {
    pc::direct_set_colour(12);
    pc::direct_write("\n\r\a**ERROR OPENING FILE**\n\r");
    pc::direct_write("Using default filename...\n\r");
    // fn is overwritten so that the closing messages name the file that was really tried.
    std::strcpy(fn, default_name);
    f.handle = pc::dos_create(fn);
  }
  f.ok = f.handle >= 0;
  pc::direct_set_colour(11);
  pc::direct_write("Writing data to file...");
  return f;
}

void app_write(AppFile& f, std::string_view text) {
  if (!f.ok) return;
  char buffer[128];
  int n = 0;
  auto flush = [&] {
    if (n > 0 && pc::dos_write(f.handle, buffer, n) != n) f.ok = false;
    n = 0;
  };
  for (char c : text) {
    // A character is added only while n is at most 126, because an LF takes two places: CR and LF
    // then fill the buffer to exactly 128.
    if (n >= static_cast<int>(sizeof buffer) - 1) flush();
    if (c == '\n') buffer[n++] = '\r';
    buffer[n++] = c;
  }
  flush();
}

// No line end is added here. The answer brings the LF that line_read kept, and without one the
// next label follows on the same line.
void app_labelled(AppFile& f, const char* name, const char* answer) {
  char label[24];
  std::snprintf(label, sizeof label, "%-21s: ", name);
  app_write(f, label);
  app_write(f, answer);
}

void app_section(AppFile& f, const char* title) {
  app_write(f, "\xC4\xC4\xC4");
  app_write(f, title);
  app_write(f, "\xC4\xC4\xC4\n");
}

void finish_writing(AppFile& f) {
  if (f.handle >= 0 && !pc::dos_close(f.handle)) f.ok = false;
  pc::delay_ms(1000);
  if (f.ok) {
    pc::stdout_write("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\bFile saved.                \n\n\r");
  } else {
    // Said over the same 27 columns as the saved message, so the screen keeps its layout.
    pc::direct_set_colour(12);
    pc::direct_write("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b**ERROR - FILE NOT SAVED** \n\n\r");
  }
}

void closing_messages(const char* upload, const char* fn, bool saved) {
  char line[80];
  if (saved) {
    std::snprintf(line, sizeof line, upload, fn);
    pc::direct_set_colour(13);
  } else {
    std::snprintf(line, sizeof line, "Could not write %s to C:\\ - the disk is full or write-protected.\n\n\r", fn);
    pc::direct_set_colour(12);
  }
  pc::direct_write(line);
  pc::direct_set_colour(13);
  pc::direct_write(kHq);
  pc::direct_write("\n\r");
  pc::direct_set_colour(11);
  pc::direct_write(kGroupName);
  pc::direct_write(" World HQ");
}

}  // namespace appgen
