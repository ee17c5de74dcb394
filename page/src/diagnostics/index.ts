// What the page reports, and the diagnostics it asks the host for. Nothing here sends anything:
// the host decides, from the writer's switch, whether anything leaves the machine.
import { builtinFormats } from '../format/builtins';
import type { TelemetryEvent } from '../storage/records';
import type { ToastSpec } from '../ui/toast/ToastHost';

export { ERROR_CODES, errorCodeOf, workspaceErrorCode, type ErrorCode } from './error-codes';
export { PRIVACY_NOTICE, usePrivacyNotice } from './privacy-notice';

export type ReportedSurface = 'script' | 'board' | 'outline' | 'cast' | 'changes' | 'format-designer';
export type PdfKind = 'whole' | 'range' | 'sides';

// Where the events go: the telemetry client's record, bound once at the page's start. Until then
// (and in tests that bind nothing) an event is dropped, as the host drops one it has no state for.
let sink: (event: TelemetryEvent) => void = () => undefined;

/** Binds the reporting functions to the telemetry client; returns the unbinding. */
export function reportThrough(record: (event: TelemetryEvent) => void): () => void {
  sink = record;
  return () => {
    if (sink === record) sink = () => undefined;
  };
}

function send(event: TelemetryEvent): void {
  try {
    sink(event);
  } catch {
    // A report never breaks what the writer is doing.
  }
}

export const errorShown = (code: string): void => send({ name: 'error_shown', code });
export const surfaceShown = (surface: ReportedSurface): void => send({ name: 'surface_shown', surface });
export const playOpened = (playsInFolder: number): void => send({ name: 'play_opened', playsInFolder });
export const pdfExported = (kind: PdfKind, formatId: string, isBuiltin?: (id: string) => boolean): void =>
  send({ name: 'pdf_exported', kind, format: formatForReports(formatId, isBuiltin) });
export const formatSaved = (): void => send({ name: 'format_saved' });

const BUILTIN = new Set(builtinFormats().map((f) => f.id));

/** A format id as reports and diagnostics name it: a built-in format's own id, else "user". */
export const formatForReports = (id: string, isBuiltin: (id: string) => boolean = (i) => BUILTIN.has(i)): string =>
  isBuiltin(id) ? id : 'user';

/** The formats in use, each once, in the order first met. */
export function formatsInUse(ids: readonly (string | null | undefined)[] | null | undefined, isBuiltin?: (id: string) => boolean): string[] {
  const out: string[] = [];
  for (const id of ids ?? []) {
    if (!id) continue;
    const name = formatForReports(id, isBuiltin);
    if (!out.includes(name)) out.push(name);
  }
  return out;
}

/** Help › Copy Diagnostics and Settings › About: the text on the clipboard, said in a toast. */
export function copyDiagnostics(copy: (formats: string[]) => Promise<string>, formats: string[], toast: (spec: ToastSpec) => void): void {
  copy(formatsInUse(formats)).then(
    () => toast({ kind: 'ok', title: 'Diagnostics copied', detail: 'They include no play, file or folder names. Read them before you paste them anywhere.' }),
    (e: unknown) => toast({ kind: 'error', title: 'The diagnostics could not be copied.', detail: String(e), code: 'E-OTHER' }),
  );
}
