// The one size limit on an export: the host takes at most 256 MiB of bytes.
export const MAX_EXPORT_BYTES = 268_435_456;
export const EXPORT_TOO_LARGE = 'the export is too large (maximum 256 MB)';
