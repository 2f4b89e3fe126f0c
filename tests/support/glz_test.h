// Shared helpers for the test programs: a private temporary directory per
// test process (HOME and the XDG directories point into it), the source tree,
// and small file utilities.
#pragma once

#include <string>
#include <vector>

// Directory created for this test process; removed at exit.
const std::string &glz_test_temp_dir();
// Root of the source tree (holds data/).
std::string glz_test_source_dir();
// A fresh subdirectory of the temporary directory.
std::string glz_test_make_dir(const std::string &name);

std::vector<unsigned char> glz_test_read_file(const std::string &path);
bool glz_test_write_file(const std::string &path, const std::vector<unsigned char> &bytes);
bool glz_test_write_text(const std::string &path, const std::string &text);

// Leave OpenAL without an output and point ALSA at a device that does not
// exist, so audio installation fails the way it does on a machine without a
// sound card. Call before Allegro's audio is installed.
void glz_test_disable_audio();
// True when an X display is reachable (tests that need a window skip otherwise).
bool glz_test_have_display();
// A UDP port for this process that other test processes do not use.
int glz_test_port(int index);
