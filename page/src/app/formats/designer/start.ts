// Where the designer starts for each request, and the questions Save asks before it writes.
import type { FormatRegistry } from '../../../format/registry';
import { formatIdFromName } from '../../../format/validate';
import { draftFromSpec, newFormatName, type FormatDraft } from './draft';
import type { DesignerRequest } from './open';

export interface Start {
  draft: FormatDraft;
  /** The user file the draft is saved in; null for a draft never saved and for a built-in. */
  fileName: string | null;
  locked: boolean;
  /** Why a draft opens as it does, said at its name: an imported format whose name is taken. */
  question?: string;
}

export function startingPoint(request: DesignerRequest, registry: FormatRegistry): Start {
  const fallback = registry.resolve(null).spec;
  const find = (id: string) => registry.get(id) ?? fallback;
  switch (request.kind) {
    case 'edit': {
      const spec = find(request.formatId);
      const origin = registry.origin(spec.id);
      const fileName = origin?.kind === 'user' ? origin.fileName : null;
      return { draft: draftFromSpec(spec), fileName, locked: origin?.kind !== 'user' };
    }
    case 'duplicate':
      return { draft: { ...draftFromSpec(find(request.formatId)), id: '', name: '' }, fileName: null, locked: false };
    case 'new': {
      const name = newFormatName((id) => registry.has(id), formatIdFromName);
      return { draft: { ...draftFromSpec(fallback), id: '', name }, fileName: null, locked: false };
    }
    case 'imported': {
      const taken = registry.get(request.spec.id)?.name ?? request.spec.name;
      return {
        draft: { ...draftFromSpec(request.spec), id: '' },
        fileName: null,
        locked: false,
        question: `A format called “${taken}” is already in your formats, so this one was not added. Give it another name and save it to keep it.`,
      };
    }
  }
}

/**
 * The id and file a draft never saved would take, or the question to ask at its name. A file the
 * registry skipped is still a file, so the folder's own names count as well as the registry's ids.
 */
export function nameForSave(
  name: string,
  registry: FormatRegistry,
  files: readonly string[],
): { id: string; fileName: string } | { question: string } {
  const id = formatIdFromName(name);
  if (id === '') return { question: 'Use at least one letter or number in the name.' };
  // The same id, or the same name as another format says it: two formats in one menu by one name help nobody.
  const wanted = name.trim().toLocaleLowerCase();
  const taken = registry.get(id) ?? registry.list().find((f) => f.name.trim().toLocaleLowerCase() === wanted);
  if (taken) return { question: `A format called “${taken.name}” already exists. Choose another name.` };
  const fileName = `${id}.json`;
  if (files.includes(fileName)) return { question: `A file called ${fileName} is already in the Formats folder. Choose another name.` };
  return { id, fileName };
}
