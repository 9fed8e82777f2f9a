// The editor's page: one HTML document with its style and plain JavaScript,
// compiled into the program. It only draws the model the server hands it
// and sends the user's actions back (see editor_server.h for the API).
//
// Thread safety: the text is made once and never changed.
#pragma once

#include <string>

namespace pv::editor {

const std::string& editor_page();

}  // namespace pv::editor
