#include "file/remote.h"

int Pdf_RemoteSource::GetObject(int, int) { return active ? -1 : 0; }

int Pdf_RemoteSource::GetPageTree() { return active ? -1 : 0; }
