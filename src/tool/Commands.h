#pragma once

#include "tool/ToolSupport.h"

#include <QVector>

// The command groups of qelta-tool, one file each. A new group adds its function here and one
// line to the table in main.cpp.
namespace qelta::tool {

QVector<Command> dbCommands();    // DbCommands.cpp: db create|upgrade|version|check|demo, demo load
QVector<Command> labelCommands(); // LabelCommands.cpp: label tochar|render
QVector<Command> printCommands(); // PrintCommand.cpp: print
QVector<Command> scaleCommands(); // ScaleCommands.cpp: scale parse|read
QVector<Command> textCommands();  // TextCommands.cpp: sql-blocks, hex-text
QVector<Command> userCommands();  // UserCommands.cpp: user add|passwd|list

} // namespace qelta::tool
