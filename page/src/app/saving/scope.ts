// A document operation belongs to the play and the document epoch that accepted it; once the
// workspace moved on, its reads and writes fail rather than land in another play.
import type { SaveProblem } from '../../storage/save-refusal';
import type { ChangesStoreLike, OutsideTaker, ScriptSettlement } from './settled';

export const CLOSED_TEXT = 'This document belongs to a play that has closed.';

export interface DocumentContext {
  playId: string | null;
  generation: number;
  changes: ChangesStoreLike | null;
}

export interface ScopeIo {
  read(rel: string): Promise<{ content: string; hash: string }>;
  write(rel: string, content: string, expected: string | null, rebasable?: boolean): Promise<{ status: string; hash: string }>;
}

export interface DocumentScope extends DocumentContext {
  isCurrent(): boolean;
  io: ScopeIo;
}

export function captureDocumentScope(current: () => DocumentContext, io: ScopeIo): DocumentScope {
  const taken = current();
  const isCurrent = () => {
    const now = current();
    return taken.playId !== null && now.playId === taken.playId && now.generation === taken.generation;
  };
  return {
    ...taken,
    isCurrent,
    io: {
      read: (rel) => (isCurrent() ? io.read(rel) : Promise.reject(CLOSED_TEXT)),
      write: (rel, content, expected, rebasable) =>
        isCurrent() ? io.write(rel, content, expected, rebasable) : Promise.reject(CLOSED_TEXT),
    },
  };
}

export type OutlineSettlement = 'landed' | 'kept' | 'lost';

export interface KeptDocument {
  key: string;
  kind: 'document' | 'outline';
  title: string;
  path: string | null;
  inVersions: boolean;
}

export interface MaterialSettlement {
  unsavedKeys: string[];
  lostTitles: string[];
  remaining: KeptDocument[];
}

export interface WorkspaceSettlement {
  script: ScriptSettlement;
  unsavedKeys: Set<string>;
  lostSheets: string[];
  held: string[];
}

/** What the open sheets offer a settlement and the judge; the material sessions fill it in. */
/** What a write of the program's own into sheets may touch, and what open sheets hear of it. */
export interface OwnWriteGuard {
  /** An open sheet with unsaved words or a choice up: the program writes nothing into it. */
  skip(path: string): boolean;
  /** It landed: an open sheet takes it as its file's version. */
  wrote(path: string, content: string, hash: string): void;
}

export interface MaterialsSettler extends OutsideTaker {
  settle(quitting?: boolean): Promise<MaterialSettlement>;
  /** Runs the program's own writes to sheets in the sheets' line, after the saves asked before. */
  ownWrites?<T>(job: (guard: OwnWriteGuard) => Promise<T>): Promise<T>;
  /** Lands what every open sheet holds and waits for the sheets' writes (before a binder operation). */
  landAll?(): Promise<void>;
}

export interface OutlineSettler extends OutsideTaker {
  hasUnsaved(): boolean;
  settle(quitting?: boolean): Promise<OutlineSettlement>;
  path(): string | null;
}

export const NOTHING_OPEN: { materials: MaterialsSettler; outline: OutlineSettler } = {
  materials: { settle: async () => ({ unsavedKeys: [], lostTitles: [], remaining: [] }) },
  outline: { hasUnsaved: () => false, settle: async () => 'landed', path: () => null },
};

export async function settleWorkspaceDocuments(parts: {
  materials: MaterialsSettler;
  outline: OutlineSettler;
  script: () => Promise<ScriptSettlement>;
}): Promise<WorkspaceSettlement> {
  const m = await parts.materials.settle();
  const unsavedKeys = new Set(m.unsavedKeys);
  if (parts.outline.hasUnsaved()) unsavedKeys.add('outline');
  const lostSheets = [...m.lostTitles];
  if ((await parts.outline.settle()) === 'lost') lostSheets.push('Outline notes');
  const script = await parts.script();
  const held = [...(!script.safe && !script.recovered ? [script.title] : []), ...lostSheets];
  return { script, unsavedKeys, lostSheets, held };
}

export async function settleQuitDocuments(parts: { materials: MaterialsSettler; outline: OutlineSettler }): Promise<KeptDocument[]> {
  const kept = [...(await parts.materials.settle(true)).remaining];
  if (parts.outline.hasUnsaved()) {
    const answer = await parts.outline.settle(true);
    if (answer !== 'landed') {
      kept.push({ key: 'outline', kind: 'outline', title: 'Outline notes', path: parts.outline.path(), inVersions: answer === 'kept' });
    }
  }
  return kept;
}

export type Said = string | SaveProblem | null;
