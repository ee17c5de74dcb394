// What the page reports, and the diagnostics it asks the host for. Nothing here sends anything:
// the host decides, from the writer's switch, whether anything leaves the machine.
import { FormatRegistry } from '../format/registry';
import { errorText } from '../storage/error-text';
import type { TelemetryEvent } from '../storage/records';
import type { SaveProblem } from '../storage/save-refusal';
import type { ToastSpec } from '../ui/toast/ToastHost';

import { workspaceErrorCode } from './error-codes';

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

type BuiltinCheck = { isBuiltin(id: string): boolean };
const BUILTINS_ALONE: BuiltinCheck = FormatRegistry.withBuiltins();
// The format registry as last published, bound at the page's start; the built-ins alone until then.
let registryNow: () => BuiltinCheck = () => BUILTINS_ALONE;

/** Names formats in reports by the registry `snapshot` gives; returns the unbinding. */
export function reportFormatsBy(snapshot: () => BuiltinCheck): () => void {
  registryNow = snapshot;
  return () => {
    if (registryNow === snapshot) registryNow = () => BUILTINS_ALONE;
  };
}

function builtinNow(id: string): boolean {
  try {
    return registryNow().isBuiltin(id);
  } catch {
    return BUILTINS_ALONE.isBuiltin(id);
  }
}

/** A format id as reports and diagnostics name it: a built-in format's own id, else "user" (also a writer's format over a built-in id). */
export const formatForReports = (id: string, isBuiltin: (id: string) => boolean = builtinNow): string => (isBuiltin(id) ? id : 'user');

/** The toast of a workspace error: a sentence finds its code by its words; a save problem carries its own. */
export function workspaceErrorToast(error: string | SaveProblem): ToastSpec {
  if (typeof error === 'string') return { kind: 'error', title: error, code: workspaceErrorCode(error) };
  return { kind: 'error', title: error.title, detail: error.detail, code: error.code, ms: 12_000 };
}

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
    (e: unknown) => toast({ kind: 'error', title: 'The diagnostics could not be copied.', detail: errorText(e), code: 'E-OTHER' }),
  );
}
