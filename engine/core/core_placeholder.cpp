// Replaced by this folder's first real source.
