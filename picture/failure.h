#pragma once

#include <stdexcept>
#include <string>

namespace hueloft {

// Every failure of an image, file or command step. Its text names the file
// and the reason ("wall.bmp: file ends inside its colour table"); the window
// shows only its one message, the batch mode prints the text.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace hueloft
