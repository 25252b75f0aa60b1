#pragma once
// Connects the program to the rendering library: its start and stop around the
// embedded browser, and the legacy template converter of the template library.
class CAppCommon;

void InstallOmbrelHooks(CAppCommon& app);
