// The four questionnaires. Each asks its questions on one screen, takes a file name and writes
// the answers into an .APP file, in its own order, which is not always the order of asking.
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "appgen/appfile.h"
#include "appgen/appgen.h"
#include "appgen/content.h"

namespace appgen {

namespace {

// Each form blanks the screen, draws its title and reads every answer into a local array before
// the application file is created, so nothing is written until the last question is done. Answers
// travel as C strings that normally still end in the LF they were typed with, and that LF ends the
// line in the file. Input past a field's limit stays in the stream and begins the next answer.
// Fixed screen positions rely on the title leaving the cursor on row 3 and on each earlier answer
// using one row.
constexpr int kAnswer = 50;  // 49 characters; a typed line of 48 keeps its line end
// Takes 34 characters, and a typed line of 33 keeps its line end. The prompt is 43 columns wide,
// so a full field ends at column 77, still on its own row.
constexpr int kGroup = 35;

// The %s stands for the file name, which is known only after open_app has settled it.
const char* const kUploadWithWorks = "Upload the file %s with three of your latest works to:\n\n\r";
const char* const kUpload = "Upload the file %s to:\n\n\r";

// `limit` must be the real size of `field`, since the pointer carries none. The stored answer
// includes its LF when it fits, so pressing Enter alone gives "\n", not an empty string.
void question(std::string_view prompt, char* field, int limit) {
  pc::direct_set_colour(11);
  pc::direct_write(prompt);
  line_read(field, limit);
}

// The first line of an .APP file: the group's name and the form's.
void app_heading(AppFile& f, std::string_view form) {
  app_write(f, "\t\t\t");
  app_write(f, kGroupName);
  // `form` brings its own "\n\r". Only the LF is expanded on writing, so the file gets CR LF CR
  // here.
  app_write(f, form);
}

void heading(const char* text) {
  pc::direct_set_colour(11);
  pc::direct_write(text);
}

// Leaves the cursor on the row below the three it draws; the callers go back up with direct_goto
// to column 4, just after "1. ".
void numbered_rows() {
  pc::direct_set_colour(5);
  pc::direct_write("1. \n\r");
  pc::direct_write("2. \n\r");
  pc::direct_write("3. \n\r");
}

// `r` must be the row the cursor is already on: the left blocks are written at the cursor, while
// the right blocks and the answers are placed by `r`.
void framed_rows(int r, char* first, char* second, char* third) {
  for (int k = 0; k < 3; ++k) {
    pc::direct_set_colour(5);
    pc::direct_write("\xFE ");
    pc::direct_goto(51, r + k);
    pc::direct_write("\xFE");
    pc::direct_write("\n\r");
  }
  // Answers start right after the left block. The 49 characters a field can hold fill columns 2 to
  // 50 and stop just short of the right block in column 51.
  pc::direct_goto(2, r);
  line_read(first, kAnswer);
  pc::direct_goto(2, r + 1);
  line_read(second, kAnswer);
  pc::direct_goto(2, r + 2);
  line_read(third, kAnswer);
}

// The questions that open the three artist and courier forms.
void person_questions(char* real_name, char* handle, char* number, char* group) {
  question("Input your real name: ", real_name, kAnswer);
  question("Input your handle: ", handle, kAnswer);
  question("Input your phone number: ", number, kAnswer);
  // The one field with the smaller limit; callers must declare `group` with kGroup and the other
  // three with kAnswer.
  question("Input any past/present group affiliations: ", group, kGroup);
}

void person_lines(AppFile& f, const char* real_name, const char* handle, const char* number) {
  app_labelled(f, "Name", real_name);
  app_labelled(f, "Handle", handle);
  app_labelled(f, "Phone #", number);
}

// The notes go out without labels, exactly as read: an empty note is a blank line, and one cut off
// by the end of input adds nothing.
void notes_lines(AppFile& f, const char* lw1, const char* lw2, const char* lw3) {
  app_section(f, " Final Notes ");
  app_write(f, lw1);
  app_write(f, lw2);
  app_write(f, lw3);
}

// Borrows the form's local arrays and copies nothing, so it must not outlive the call it is built
// for.
struct Person {
  const char* real_name;
  const char* handle;
  const char* number;
  const char* group;
};
using Answers = std::initializer_list<std::pair<const char*, const char*>>;  // label, answer

// How both artist forms end: the file name asked, then the file written with the person, the
// form's own answers in the order given, and the last words.
void artist_app_file(const char* default_name, std::string_view form, const Person& who, Answers answers,
                     const char* lw1, const char* lw2, const char* lw3) {
  char filename[9] = "", fn[13] = "";
  filename_step(filename, fn);
  // May replace the contents of `fn` with the default name, so the name is shown to the applicant
  // only after this call.
  AppFile app = open_app(fn, default_name);
  app_heading(app, form);
  person_lines(app, who.real_name, who.handle, who.number);
  app_labelled(app, "Group Affiliations", who.group);
  // The list alone decides the order in the file, whatever the order of asking.
  for (const auto& [label, answer] : answers) app_labelled(app, label, answer);
  notes_lines(app, lw1, lw2, lw3);
  finish_writing(app);
  // `ok` is read after finish_writing, so the message covers everything up to the closing of the
  // file.
  closing_messages(kUploadWithWorks, fn, app.ok);
}

}  // namespace

// The title stands between two lines that brighten towards it through colours 1, 9 and 11. A
// choice outside '1' to '4' leaves the title empty and draws the lines alone.
void header(char choice) {
  pc::direct_goto(1, 1);
  pc::direct_clear();
  std::string_view title;
  switch (choice) {
    case '1': title = kAnsiTitle; break;
    case '2': title = kVgaTitle; break;
    case '3': title = kCourierTitle; break;
    case '4': title = kSiteTitle; break;
    default: break;
  }
  pc::direct_set_colour(1);
  pc::direct_write("  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  pc::direct_set_colour(9);
  pc::direct_write("\xC4\xC4\xC4\xC4\xC4\xC4");
  pc::direct_set_colour(11);
  pc::direct_write("\xC4\xC4\xC4");
  if (!title.empty()) {
    pc::direct_set_colour(13);
    pc::direct_write(title);
  }
  pc::direct_set_colour(11);
  pc::direct_write("\xC4\xC4\xC4");
  pc::direct_set_colour(9);
  pc::direct_write("\xC4\xC4\xC4\xC4\xC4\xC4");
  pc::direct_set_colour(1);
  pc::direct_write("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  // Puts the first question on row 3. The row numbers in all four forms count from there, so a
  // change here shifts every one of them.
  pc::stdout_write("\n\n");
}

// Rows 3 to 6 take the person, row 7 the acronym heading, rows 8 to 10 the acronyms, row 11 the
// monthly count and row 12 the last heading, which gives 13 for framed_rows.
void ansi_app(char choice) {
  char real_name[kAnswer] = "", handle[kAnswer] = "", number[kAnswer] = "", group[kGroup] = "";
  char ice[kAnswer] = "", acid[kAnswer] = "", bwun[kAnswer] = "", a_month[kAnswer] = "";
  char a_lw1[kAnswer] = "", a_lw2[kAnswer] = "", a_lw3[kAnswer] = "";

  explode();
  header(choice);
  person_questions(real_name, handle, number, group);
  heading("Define the following acronyms: \n\r");
  numbered_rows();
  pc::direct_set_colour(15);
  pc::direct_goto(4, 8);
  pc::direct_write("iCE: ");
  pc::direct_goto(4, 9);
  pc::direct_write("ACiD: ");
  pc::direct_goto(4, 10);
  pc::direct_write("BWuN: ");
  // Each answer starts where its label ends: "iCE: " fills columns 4 to 8, while the six
  // characters of "ACiD: " and "BWuN: " push theirs to column 10.
  pc::direct_goto(9, 8);
  line_read(ice, kAnswer);
  pc::direct_goto(10, 9);
  line_read(acid, kAnswer);
  pc::direct_goto(10, 10);
  line_read(bwun, kAnswer);
  question("How many ANSIs can you create monthly? ", a_month, kAnswer);
  heading("Any last words? \n\r");
  framed_rows(13, a_lw1, a_lw2, a_lw3);

  artist_app_file("ANSI.APP", " ANSI Artist Application\n\r", {real_name, handle, number, group},
                  {{"iCE", ice}, {"ACiD", acid}, {"BWuN", bwun}, {"ANSIs/Month", a_month}}, a_lw1, a_lw2,
                  a_lw3);
}

void vga_app(char choice) {
  char real_name[kAnswer] = "", handle[kAnswer] = "", number[kAnswer] = "", group[kGroup] = "";
  char v_month[kAnswer] = "", v_prog[kAnswer] = "", v_card[kAnswer] = "";
  char v_lw1[kAnswer] = "", v_lw2[kAnswer] = "", v_lw3[kAnswer] = "";

  explode();
  header(choice);
  person_questions(real_name, handle, number, group);
  question("How many VGAs can you create monthly? ", v_month, kAnswer);
  question("What program do you use to create VGA works? ", v_prog, kAnswer);
  question("What type of graphics card do you own? ", v_card, kAnswer);
  heading("Any last words? \n\r");
  // Three single questions on rows 7 to 9 and the heading on row 10 lead to row 11.
  framed_rows(11, v_lw1, v_lw2, v_lw3);

  // The monthly count is asked first of the three but written last.
  artist_app_file("VGA.APP", " VGA Artist Application\n\r", {real_name, handle, number, group},
                  {{"VGA Program Used", v_prog}, {"Graphics Card", v_card}, {"VGAs/Month", v_month}}, v_lw1,
                  v_lw2, v_lw3);
}

void courier_app(char choice) {
  char real_name[kAnswer] = "", handle[kAnswer] = "", number[kAnswer] = "", group[kGroup] = "";
  char c_call[kAnswer] = "", c_modem[kAnswer] = "", c_term[kAnswer] = "";
  char c_brd1[kAnswer] = "", c_brd2[kAnswer] = "", c_brd3[kAnswer] = "";
  char c_lw1[kAnswer] = "", c_lw2[kAnswer] = "", c_lw3[kAnswer] = "";
  char filename[9] = "", fn[13] = "";

  explode();
  header(choice);
  person_questions(real_name, handle, number, group);
  char call_out[80];
  // kGroupName is a string_view with no promised terminator, hence the explicit length. The fixed
  // text takes 40 characters, so names of up to 39 fit and longer ones are cut.
  std::snprintf(call_out, sizeof call_out, "How often do you plan to call out for %.*s? ",
                static_cast<int>(kGroupName.size()), kGroupName.data());
  question(call_out, c_call, kAnswer);
  question("What type of modem are you using? ", c_modem, kAnswer);
  question("What terminal program are you using? ", c_term, kAnswer);
  heading("List the 3 best boards you call and their numbers: \n\r");
  numbered_rows();
  // The person, three questions and the heading use rows 3 to 10, so the numbered rows are 11 to
  // 13.
  pc::direct_goto(4, 11);
  line_read(c_brd1, kAnswer);
  pc::direct_goto(4, 12);
  line_read(c_brd2, kAnswer);
  pc::direct_goto(4, 13);
  line_read(c_brd3, kAnswer);
  heading("Any last words? \n\r");
  framed_rows(15, c_lw1, c_lw2, c_lw3);

  filename_step(filename, fn);
  AppFile app = open_app(fn, "COURIER.APP");
  app_heading(app, " Courier Application\n\r");
  person_lines(app, real_name, handle, number);
  app_labelled(app, "Group Affiliations", group);
  // Written in the reverse of the order asked: terminal program, modem, then calls.
  app_labelled(app, "Term Program Used", c_term);
  app_labelled(app, "Modem Type", c_modem);
  char calls_label[24];
  // The fixed text takes 14 of the 23 usable characters. A five-letter group name gives a label of
  // 19; beyond nine letters the end of "Calls/Month" is cut.
  std::snprintf(calls_label, sizeof calls_label, "# %.*s Calls/Month", static_cast<int>(kGroupName.size()),
                kGroupName.data());
  app_labelled(app, calls_label, c_call);
  app_section(app, " Best Boards Called ");
  // The number has no line end of its own; the board's answer supplies it.
  app_write(app, "1. ");
  app_write(app, c_brd1);
  app_write(app, "2. ");
  app_write(app, c_brd2);
  app_write(app, "3. ");
  app_write(app, c_brd3);
  notes_lines(app, c_lw1, c_lw2, c_lw3);
  finish_writing(app);
  closing_messages(kUpload, fn, app.ok);
}

void distsite_app(char choice) {
  char real_name[kAnswer] = "", handle[kAnswer] = "", number[kAnswer] = "";
  char d_name[kAnswer] = "", d_number[kAnswer] = "";
  char d_stat1[kAnswer] = "", d_stat2[kAnswer] = "", d_stat3[kAnswer] = "";
  char d_lw1[kAnswer] = "", d_lw2[kAnswer] = "", d_lw3[kAnswer] = "";
  char filename[9] = "", fn[13] = "";

  explode();
  header(choice);
  // Asked one by one because this form has no group question, which person_questions would
  // include.
  question("Input your real name: ", real_name, kAnswer);
  question("Input your handle: ", handle, kAnswer);
  question("Input your phone number: ", number, kAnswer);
  question("What is the name of your BBS? ", d_name, kAnswer);
  question("What is the number of your BBS? ", d_number, kAnswer);
  pc::direct_set_colour(11);
  // The line breaks inside the text make it three rows, 8 to 10, each short enough not to wrap;
  // framed_rows below depends on that.
  pc::direct_write("Give us some other information about your BBS, such as the ");
  pc::direct_write("number of users, BBS\n\rsoftware, any nets supported, any ");
  pc::direct_write("other groups it is/was a dist. site for, and \n\rthe speed of ");
  pc::direct_write("your modem. \n\r");
  framed_rows(11, d_stat1, d_stat2, d_stat3);
  heading("Any last words? \n\r");
  framed_rows(15, d_lw1, d_lw2, d_lw3);

  filename_step(filename, fn);
  // The longest default name: twelve characters and the terminator fill `fn` exactly.
  AppFile app = open_app(fn, "DISTSITE.APP");
  app_heading(app, " Dist. Site Application\n\r");
  person_lines(app, real_name, handle, number);
  app_labelled(app, "Dist. Site Name", d_name);
  app_labelled(app, "Dist. Site Number", d_number);
  app_section(app, " BBS Stats. ");
  app_write(app, d_stat1);
  app_write(app, d_stat2);
  app_write(app, d_stat3);
  notes_lines(app, d_lw1, d_lw2, d_lw3);
  finish_writing(app);
  closing_messages(kUpload, fn, app.ok);
}

}  // namespace appgen
