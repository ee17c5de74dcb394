export { CommentsFeed, feedAuthors, matchesFilter, FILTER_MENU_WIDTH, type CommentFilter, type CommentsFeedProps } from './CommentsFeed';
export { CommentsMargin, type CommentsMarginProps } from './CommentsMargin';
export { ThreadView, type ThreadViewProps } from './ThreadView';
export { threadIsBusy, useThreadEditing, type CommentFocus, type ThreadEditing, type ThreadSteps } from './thread-editing';
export { remainingWords, useCommentFocus } from './comment-focus';
export { useSceneComments } from './use-scene-comments';
