// The format registry: built-ins and the writer's own format files under
// their ids, where each came from, and the problems met while loading.
import { DEFAULT_FORMAT_ID, builtinFormats } from './builtins';
import type { FormatSpec } from './types';
import { parseFormatFile } from './validate';
import { errorText } from '../storage/error-text';
import type { UserFormatFile } from '../storage/records';

export interface FormatProblem {
  source: string;
  message: string;
}

export type FormatOrigin = { kind: 'builtin' } | { kind: 'user'; fileName: string };

export type { UserFormatFile };

export class FormatRegistry {
  private readonly specs = new Map<string, FormatSpec>();
  private readonly origins = new Map<string, FormatOrigin>();
  readonly warnings: FormatProblem[] = [];

  static withBuiltins(): FormatRegistry {
    const r = new FormatRegistry();
    for (const spec of builtinFormats()) {
      r.specs.set(spec.id, spec);
      r.origins.set(spec.id, { kind: 'builtin' });
    }
    return r;
  }

  addUserFormat(fileName: string, content: string): void {
    const v = parseFormatFile(fileName, content);
    if (!v.ok) {
      this.warnings.push({ source: fileName, message: v.errors.join('; ') });
      return;
    }
    const id = v.spec.id;
    if (this.isBuiltin(id)) {
      this.warnings.push({
        source: fileName,
        message: `Built-in format "${id}" is read-only. Import this file with a new name to use your copy.`,
      });
      return;
    }
    if (this.specs.has(id)) {
      this.warnings.push({ source: fileName, message: `has the same ID as another format file (${id}) and replaces it` });
    }
    // Map.set on an existing key keeps its place, which is the first registration's.
    this.specs.set(id, v.spec);
    this.origins.set(id, { kind: 'user', fileName });
  }

  has(id: string): boolean {
    return this.specs.has(id);
  }

  get(id: string): FormatSpec | undefined {
    return this.specs.get(id);
  }

  origin(id: string): FormatOrigin | undefined {
    return this.origins.get(id);
  }

  isBuiltin(id: string): boolean {
    return this.origins.get(id)?.kind === 'builtin';
  }

  resolve(id?: string | null): { spec: FormatSpec; warning?: string } {
    const fallback = this.specs.get(DEFAULT_FORMAT_ID);
    if (!fallback) throw new Error(`default format "${DEFAULT_FORMAT_ID}" is not registered`);
    if (id == null || id === '') return { spec: fallback };
    const spec = this.specs.get(id);
    if (spec) return { spec };
    return { spec: fallback, warning: `unknown format "${id}" — using "${DEFAULT_FORMAT_ID}"` };
  }

  list(): FormatSpec[] {
    return [...this.specs.values()];
  }
}

/** Built-ins, then every user file in the order the listing gives them. */
export async function loadFormatRegistry(listUser: () => Promise<UserFormatFile[]>): Promise<FormatRegistry> {
  const registry = FormatRegistry.withBuiltins();
  let files: UserFormatFile[];
  try {
    files = await listUser();
  } catch (e) {
    registry.warnings.push({ source: 'Formats folder', message: `could not be read: ${errorText(e)}` });
    return registry;
  }
  for (const f of files) registry.addUserFormat(f.fileName, f.content);
  return registry;
}
