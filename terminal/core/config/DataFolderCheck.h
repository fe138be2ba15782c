#pragma once
// Whether the program can write where it keeps the operator's files, told
// once at the start so nobody learns it first from a failed save.
#include <functional>
#include <string>
#include <vector>

// errno of a failed write probe of folder, 0 when it can be written.
using TFolderProbe = std::function<int(const std::string& folder)>;
// The real probe: the folder exists and may be written and entered.
int ProbeFolderWritable(const std::string& folder);

// One monitor line naming every folder of folders (the first is the data
// folder, the others below it) that cannot be written, each with its
// reason; empty when all can be written.
std::string UnwritableFoldersNotice(const std::vector<std::string>& folders, const TFolderProbe& probe);
// The line for the data folder and its subfolders.
std::string UnwritableDataFoldersNotice(const TFolderProbe& probe = ProbeFolderWritable);
