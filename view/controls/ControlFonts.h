#pragma once
class QWidget;

// Forms written for the old bitmap font name it "MS Sans Serif"; the edit
// controls use its outline successor instead. Returns true when it replaced the font.
bool ReplaceRetiredFontName(QWidget* w);
