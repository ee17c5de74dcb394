// What the page reports, and the diagnostics it asks the host for. Nothing here sends anything:
// the host decides, from the writer's switch, whether anything leaves the machine.
import { builtinFormats } from '../format/builtins';
import type { ToastSpec } from '../ui/toast/ToastHost';

export { ERROR_CODES, errorCodeOf, workspaceErrorCode, type ErrorCode } from './error-codes';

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
