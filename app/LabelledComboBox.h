#pragma once

class QComboBox;

// Makes a screen reader name box by its label (its accessible name) and read its current item as
// its value. Qt's own interface for a combo box names it by its current item on Linux, where the
// label is meant to come through a relation that not every reader follows.
void nameComboBoxByItsLabel(QComboBox* box);
