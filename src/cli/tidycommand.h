#pragma once

#include "tidy/tidyapply.h"
#include "tidy/tidyplan.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

// varnock-check tidy FOLDER... [--trash-older] [--rename PATTERN]
// [--organise PATTERN] [--set-aside] [--apply] [--json], and
// varnock-check tidy --undo [JOURNAL]: the clean-up and rename of the desktop
// program on the command line. Without --apply the plan is printed and nothing
// moves.
namespace TidyCommand {

// The arguments after "tidy". Returns the exit status: 0 when everything was
// (or would be) done, 1 when something was skipped or left out, 2 for a usage
// error or a folder that does not exist.
int run(const QStringList &arguments);

QString usageText();

// The JSON list printed: {"action","from","to","bytes","reason","done"} each.
QByteArray actionsAsJson(const QVector<TidyAction> &actions);

} // namespace TidyCommand
