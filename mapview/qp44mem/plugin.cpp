// The plug-in library: the reader and its exports, linked whole from qp44memreader.
