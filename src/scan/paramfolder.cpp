/*
 * Defines the shared folder string declared in the header; it starts empty.
 */
#include "scan/paramfolder.h"

QString ParamFolder;
