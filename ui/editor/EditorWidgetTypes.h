#pragma once

/** Registers every widget type a layout may name: the toolkit's own and the features'
    (Vortane, surround panner). The editor's start-up calls it before it builds any surface;
    calling it again puts the same creators back. Message thread only. */
void registerEditorWidgetTypes();
