// The play editor's core: schema, bridge and history, element entry, typed sigils and capitals,
// character completion, find and replace, the live page view. Each concern is its own plug-in; the
// surface (editor/surface), spelling and comments build on these.

export { BODY_ELEMENTS, NO_SPELLCHECK, playSchema, TEXT_BLOCKS } from '../editor-model/schema';
export { emptyEditorDoc, ensureNonEmpty, fromEditorDoc, toEditorDoc } from '../editor-model/bridge';
export { finishLoad, isTailChunk, loadPending, loadThrough, onWholePlay, playIdentity, wholeDoc, wholeModel, wholeSize } from './load-tail';
export { HISTORY_DEPTH, loadDoc, NEW_GROUP_DELAY_MS, playHistory, redo, resetHistory, resetHistoryState, undo } from './history';
export { ADVANCE, advanceOf, canEmphasize, canSoftBreak, emptyPromote, NATURAL_SLUG, NATURAL_TRANSITION, SCENE_PREFIXES } from './elements';
export {
  confirmActionAs,
  cycleElement,
  elementChord,
  elementEntry,
  enterDecision,
  insertLineBreak,
  insertNote,
  insertPageBreak,
  noteEnter,
  pageBreakTr,
  predictiveEnter,
  setElement,
  toggleEmphasis,
} from './element-entry';
export { armLeaderMenu, disarmLeader, leaderKey, LEADER_ELEMENTS, LEADER_MENU, type LeaderState } from './leader';
export { elementMenuView } from './element-menu-view';
export { LiveRedline, liveRedline, liveRedlineTexts, setLiveRedline, type RedlineTexts } from './redline-live';
export { redlineStops, stepIndex, useRedlineSteps, type RedlineSteps } from './redline-steps';
export { pageBreakHandles } from './page-break-handle';
export { caretPopupPosition, placeAtCaret } from './popup';
export { autoDetect, sigilAfterBreak, TYPED_RULES, undoTypedRule } from './sigils';
export { ellipsisFloor, ellipsisTr, withoutEllipsis } from './ellipsis';
export { autoCaps, autoCapsTr } from './auto-caps';
export { castFromBinder, cuePrefix, matchCast, normalizeCast, rankSuggestions } from './cast';
export { acceptCompletion, characterAutocomplete, completionPlugin, setCharacterCast, SUGGESTION_LIMIT, type CompletionState } from './completion';
export { completionListView, completionWords } from './completion-view';
export { closeFind, findKey, findPlugins, findStorage, openFind, replaceAll, replaceableCount, replaceCurrent, setFindOptions, setFindQuery, stepFind, type FindStorage } from './find';
export * from './find-search';
export { playPlugins, type PlayPluginOptions } from './plugins';
export { blockPositions, modelBlock, modelDoc, positionOfTextOffset } from './model-doc';
export {
  computePages,
  layoutPending,
  pageTopSources,
  pagination,
  paginationKey,
  paginationStorage,
  relayoutNow,
  RELAYOUT_DEBOUNCE_MS,
  setPagination,
  withPageSetting,
  type PaginationConfig,
  type PaginationStorage,
} from './pagination';
export { COMFORT_PX, sceneOrdinalAt, sceneStarts, scrollPosIntoView, type ScrollOptions } from './scenes';
export { surfacePlugins, type SurfacePluginOptions } from './surface-plugins';
export { acceptSpelling, closeSpellMenu, MISSPELLED_CLASS, openNextSpelling, setSpeller, spellcheck, spellKey, spellState, type SpellMenuState, type SpellState } from './spelling';
export { subscribeView, viewUpdates } from './view-updates';
export { useEditorValue } from './use-editor';
export {
  addComment,
  commentEditsTr,
  comments,
  commentsKey,
  commentsState,
  doomComment,
  focusComment,
  hoverComment,
  insertComment,
  recordOf,
  runCommentEdits,
  setCommentMarginRoom,
  type CommentsState,
  type CommentsStorage,
} from './comments';
