// The process-wide skin of the dialogs and message forms.
#pragma once

class Skin;

// Created on the first call from "settings.skin" in the folder "settings" of the folder "skins" of
// the program's folder, at the screen size of that moment; the same object afterwards.
Skin& dialog_skin();
