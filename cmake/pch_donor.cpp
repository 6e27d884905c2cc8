// Compiled only so that its target builds the precompiled headers the project's targets reuse.
